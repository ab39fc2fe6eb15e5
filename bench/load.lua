-- Lua side of the load benchmark: read the chunk, compile and run it.
--   lua5.4 load.lua FILE
local f = assert(io.open(arg[1], "rb"))
local text = f:read("a")
f:close()
local data = assert(load(text, "=" .. arg[1]))()
print("values " .. #data)
