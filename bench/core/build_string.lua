-- Build a string of 1,000,000 pieces.  Lua strings are immutable, so the
-- pieces go into a table joined at the end, as Lua code does it.
local parts = {}
for i = 1, 1000000 do parts[i] = "abc" end
local s = table.concat(parts)
print(#s)
