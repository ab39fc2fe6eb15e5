-- A function of several statements: a loop over a table of strings, a
-- plain substring search in each, the ones that hold it collected and
-- joined; called 400,000 times.
local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"}
local function scan(words, key)
    local out = {}
    local n = 0
    for _, w in ipairs(words) do
        if string.find(w, key, 1, true) then
            n = n + 1
            out[#out + 1] = w
        end
    end
    return n * 1000 + #table.concat(out)
end
local total = 0
for i = 1, 400000 do
    total = total + scan(words, i % 2 == 1 and "ta" or "a")
end
print(total)
