% A module in a subdirectory, named by the dotted path lib.shapes.
module shapes
graph class : Fake
exports transformation unit Grow
realized by
transformation unit Helper
  initial : (yes)
  body : apply once inc
  terminal :
end;
transformation unit Grow
  initial :
  body : apply 2 times Helper
  terminal : (below 100)
end
end.
