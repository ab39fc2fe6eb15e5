-- A counted loop of 10,000,000 turns with integer arithmetic and a
-- conditional in each.
local s = 0
for i = 1, 10000000 do
    if i % 3 == 0 then s = s + i else s = s - 1 end
end
print(s)
