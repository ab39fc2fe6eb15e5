# A proc of several statements: foreach over a list of strings, a
# substring search in each, append of the ones that hold it; called
# 400,000 times.
set words {alpha beta gamma delta epsilon zeta eta theta iota kappa}
proc scan {words key} {
    set out ""
    set n 0
    foreach w $words {
        if {[string first $key $w] >= 0} {
            incr n
            append out $w
        }
    }
    return [expr {$n * 1000 + [string length $out]}]
}
proc main {words} {
    set total 0
    for {set i 1} {$i <= 400000} {incr i} {
        incr total [scan $words [expr {$i % 2 == 1 ? "ta" : "a"}]]
    }
    puts $total
}
main $words
