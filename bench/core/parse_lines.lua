-- Split a text of 200 "key=value" lines at line feeds and take each line
-- apart into a key and a value with a pattern, summing the values and the
-- key lengths; 10,000 passes over the text.
local parts = {}
for i = 1, 200 do parts[i] = "key" .. i .. "=" .. i * 37 .. "\n" end
local text = table.concat(parts)
local function run(text, passes)
    local sum, keys = 0, 0
    for _ = 1, passes do
        for line in string.gmatch(text, "([^\n]*)\n") do
            local k, v = string.match(line, "^([^=]*)=(.*)$")
            if k then
                sum = sum + tonumber(v)
                keys = keys + #k
            end
        end
    end
    print(sum .. " " .. keys)
end
run(text, 10000)
