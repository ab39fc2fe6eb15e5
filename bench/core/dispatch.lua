-- A dispatch on command names: a loop over a list of commands and
-- arguments, an if/elseif chain on the name updating an accumulator;
-- 400,000 passes over 20 commands.
local program = {
    "add", 7, "mul", 3, "sub", 5, "mod", 1000003, "add", 11, "neg", 0, "add", 13, "mul", 5, "sub", 2, "mod", 1000003,
    "add", 17, "sub", 4, "mul", 7, "neg", 0, "mod", 1000003, "add", 19, "mul", 2, "sub", 9, "add", 23, "mod", 1000003,
}
-- Lua's % follows the sign of the divisor; math.fmod that of the dividend,
-- as the other languages' remainders here do.
local fmod = math.fmod
local function run(program, passes)
    local acc, count = 1, 0
    for _ = 1, passes do
        for j = 1, #program, 2 do
            local op, arg = program[j], program[j + 1]
            if op == "add" then acc = acc + arg
            elseif op == "sub" then acc = acc - arg
            elseif op == "mul" then acc = acc * arg
            elseif op == "mod" then acc = fmod(acc, arg)
            elseif op == "neg" then acc = 0 - acc
            end
            count = count + 1
        end
        acc = fmod(acc, 1000003)
        if acc < 0 then acc = acc + 1000003 end
    end
    print(acc .. " " .. count)
end
run(program, 400000)
