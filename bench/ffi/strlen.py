# Calls strlen of libc 1,000,000 times through ctypes (bench/run-ffi.sh).
import ctypes
libc = ctypes.CDLL("libc.so.6")
strlen = libc.strlen
strlen.argtypes = [ctypes.c_char_p]
strlen.restype = ctypes.c_int
s = b"hello, world"
n = 0
for _ in range(1000000):
    n += strlen(s)
print(n)
