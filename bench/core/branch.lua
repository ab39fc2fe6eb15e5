-- A counted loop of 6,000,000 turns in a function, each with remainders,
-- even/odd tests and if/else branches that set locals.
local function run(n)
    local a, b, c = 0, 0, 0
    for i = 1, n do
        if i % 2 == 0 then a = a + i % 7 else b = b + i % 5 end
        if (i % 3) % 2 == 1 then c = c + 1 else c = c - 1 end
    end
    print(a .. " " .. b .. " " .. c)
end
run(6000000)
