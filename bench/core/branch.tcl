# A counted loop of 6,000,000 turns in a proc, each with remainders,
# even/odd tests and if/else branches that set locals.
proc run {n} {
    set a 0; set b 0; set c 0
    for {set i 1} {$i <= $n} {incr i} {
        if {$i % 2 == 0} { incr a [expr {$i % 7}] } else { incr b [expr {$i % 5}] }
        if {$i % 3 % 2 == 1} { incr c } else { incr c -1 }
    }
    puts "$a $b $c"
}
run 6000000
