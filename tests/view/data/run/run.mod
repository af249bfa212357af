% Runs that the page of a recorded run is tested on.
module run
graph class : Vanonet
exports transformation unit Grow; transformation unit Nested;
	transformation unit Fails; transformation unit Violates;
	transformation unit Mark; transformation unit Sierpinski
realized by
transformation unit Grow
	initial :
	body : apply as long as possible grow
	terminal :
end;
transformation unit Inner
	initial : (vertices labeled seed, leaf)
	body : apply as long as possible grow
	terminal : (edges labeled grew)
end;
transformation unit Nested
	initial : (Inner)
	body : apply once Inner;
	       apply as long as possible trim
	terminal : (vertices labeled seed)
end;
transformation unit Fails
	initial :
	body : apply once grow;
	       apply once trim;
	       apply once trim
	terminal :
end;
transformation unit Violates
	initial :
	body : apply once grow
	terminal : (vertices labeled seed)
end;
transformation unit Mark
	initial :
	body : apply as long as possible mark
	terminal :
end;
transformation unit Sierpinski
	initial :
	body : apply as long as possible subdivide
	terminal :
end
end.
