-- Build a string by pieces chosen by a branch: a literal on odd turns, an
-- integer turned to text on even ones; 6,000,000 turns.  Lua strings are
-- immutable, so the pieces go into a table joined at the end.
local function build(n)
    local parts, k = {}, 0
    for i = 1, n do
        k = k + 1
        if i % 2 == 1 then parts[k] = "ab" else parts[k] = tostring(i % 1000) end
    end
    return table.concat(parts)
end
local s = build(6000000)
print(#s .. " " .. s:sub(-12))
