# A dispatch on command names: foreach over a list of commands and
# arguments, switch on the name updating an accumulator; 400,000 passes
# over 20 commands.
set program {
    add 7 mul 3 sub 5 mod 1000003 add 11 neg 0 add 13 mul 5 sub 2 mod 1000003
    add 17 sub 4 mul 7 neg 0 mod 1000003 add 19 mul 2 sub 9 add 23 mod 1000003
}
# Tcl's % follows the sign of the divisor; this one that of the dividend,
# as the other languages' remainders here do.
proc rem {a b} {
    set r [expr {abs($a) % $b}]
    expr {$a < 0 ? -$r : $r}
}
proc run {program passes} {
    set acc 1
    set count 0
    for {set p 0} {$p < $passes} {incr p} {
        foreach {op arg} $program {
            switch -- $op {
                add { set acc [expr {$acc + $arg}] }
                sub { set acc [expr {$acc - $arg}] }
                mul { set acc [expr {$acc * $arg}] }
                mod { set acc [rem $acc $arg] }
                neg { set acc [expr {0 - $acc}] }
            }
            incr count
        }
        set acc [rem $acc 1000003]
        if {$acc < 0} { incr acc 1000003 }
    }
    puts "$acc $count"
}
run $program 400000
