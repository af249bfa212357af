% Counts the tokens that feed the counter, consuming them one by one.
module example
graph class : Vanonet
exports transformation unit CountTokens
realized by
transformation unit CountTokens
	initial : (vertices labeled counter, token edges labeled feeds)
	body : apply as long as possible consume
	terminal : (vertices labeled counter)
end
end.
