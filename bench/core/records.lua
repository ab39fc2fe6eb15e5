-- Records: build a list of 2,000 tables {name, id, score}, sort it by the
-- score with a comparison function, then format a line of text for each;
-- 80 rounds.
local function mold(r)
    return string.format('["%s" %d %d]', r[1], r[2], r[3])
end
local function run(n, rounds)
    local check, recs = 0, nil
    for _ = 1, rounds do
        recs = {}
        for i = 1, n do
            recs[i] = {"item" .. i, i, i * 7919 % 10007}
        end
        table.sort(recs, function(a, b) return a[3] < b[3] end)
        local out = {}
        for j, r in ipairs(recs) do
            out[j] = r[1] .. ":" .. r[2] .. "=" .. r[3] .. "\n"
        end
        check = check + #table.concat(out)
    end
    print(check .. " " .. mold(recs[1]) .. " " .. mold(recs[#recs]))
end
run(2000, 80)
