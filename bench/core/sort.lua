-- Append 300,000 integers to a table, then sort it.  The numbers come from
-- the same linear congruential generator in every language.
local r, b = 1, {}
for i = 1, 300000 do
    r = (r * 1103515245 + 12345) % 2147483648
    b[i] = r
end
table.sort(b)
print(#b)
print(b[1])
print(b[150000])
print(b[#b])
