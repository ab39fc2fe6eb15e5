# Build a string by appends chosen by a branch: a literal on odd turns, an
# integer on even ones; 6,000,000 turns.
proc build {n} {
    set s ""
    for {set i 1} {$i <= $n} {incr i} {
        if {$i % 2 == 1} { append s ab } else { append s [expr {$i % 1000}] }
    }
    return $s
}
set s [build 6000000]
puts "[string length $s] [string range $s end-11 end]"
