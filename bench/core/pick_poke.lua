-- Array reads and writes, and fields of a table used as a record read and
-- written, in a loop of 3,000,000 turns inside a function.
local function run(n)
    local cells = {}
    for i = 1, 100 do cells[i] = 0 end
    local p = {x = 0, y = 0, total = 0}
    for i = 1, n do
        local k = i % 100 + 1
        cells[k] = cells[k] + i
        p.x = p.x + 1
        p.y = p.y + i % 3
        p.total = p.total + cells[k]
    end
    print(p.x .. " " .. p.y .. " " .. p.total .. " " .. cells[1] .. " " .. cells[100])
end
run(3000000)
