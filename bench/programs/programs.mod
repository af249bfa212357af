% Programs that apply one rule as long as possible, for timing whole runs.
module programs
graph class : Vanonet
exports transformation unit Prune; transformation unit Relabel;
	transformation unit Sierpinski
realized by
transformation unit Prune
	initial :
	body : apply as long as possible prune
	terminal :
end;
transformation unit Relabel
	initial :
	body : apply as long as possible relabel
	terminal :
end;
transformation unit Sierpinski
	initial :
	body : apply as long as possible subdivide
	terminal :
end
end.
