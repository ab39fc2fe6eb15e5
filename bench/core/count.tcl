# A counted loop of 10,000,000 turns with integer arithmetic and a
# conditional in each.  In a proc, where Tcl compiles it to bytecode with
# local variables.
proc main {} {
    set s 0
    for {set i 1} {$i <= 10000000} {incr i} {
        if {$i % 3 == 0} { incr s $i } else { incr s -1 }
    }
    puts $s
}
main
