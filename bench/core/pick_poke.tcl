# List reads and writes (lindex, lset), and the fields of an array used as
# a record read and written, in a loop of 3,000,000 turns inside a proc.
proc run {n} {
    set cells [lrepeat 100 0]
    array set p {x 0 y 0 total 0}
    for {set i 1} {$i <= $n} {incr i} {
        set k [expr {$i % 100}]
        lset cells $k [expr {[lindex $cells $k] + $i}]
        set p(x) [expr {$p(x) + 1}]
        set p(y) [expr {$p(y) + $i % 3}]
        set p(total) [expr {$p(total) + [lindex $cells $k]}]
    }
    puts "$p(x) $p(y) $p(total) [lindex $cells 0] [lindex $cells 99]"
}
run 3000000
