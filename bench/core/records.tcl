# Records: build a list of 2,000 lists {name id score}, sort it by the
# score (lsort -index), then format a line of text for each; 80 rounds.
proc mold {r} {
    lassign $r name id score
    return "\[\"$name\" $id $score\]"
}
proc run {n rounds} {
    set check 0
    for {set k 0} {$k < $rounds} {incr k} {
        set recs {}
        for {set i 1} {$i <= $n} {incr i} {
            lappend recs [list item$i $i [expr {$i * 7919 % 10007}]]
        }
        set recs [lsort -integer -index 2 $recs]
        set out ""
        foreach r $recs {
            lassign $r name id score
            append out "$name:$id=$score\n"
        }
        incr check [string length $out]
    }
    puts "$check [mold [lindex $recs 0]] [mold [lindex $recs end]]"
}
run 2000 80
