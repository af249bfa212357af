% Programs whose recorded runs are timed.
module replay
graph class : Vanonet
exports transformation unit Tick; transformation unit Sierpinski
realized by
transformation unit Tick
	initial :
	body : apply as long as possible tick
	terminal :
end;
transformation unit Sierpinski
	initial :
	body : apply as long as possible subdivide
	terminal :
end
end.
