% Counts a fake graph up to five, down by three and up to four again.
module counter
graph class : Fake
uses lib.shapes;
exports transformation unit Main;
        transformation unit Step
realized by
transformation unit Step
  initial : (below 5)
  body : apply once inc
  terminal :
end;
transformation unit Main
  initial : (yes)
  body :
    apply as long as possible Step;
    if (below 5) then
      call zeltoCallLib.refuse
    else
      apply 3 times dec
    end;
    while (below 4) do
      apply once inc
    end
  terminal : (below 5)
end
end.
