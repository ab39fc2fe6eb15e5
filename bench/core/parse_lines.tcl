# Split a text of 200 "key=value" lines at line feeds and take each line
# apart into a key and a value, summing the values and the key lengths;
# 10,000 passes over the text.
proc run {text passes} {
    set sum 0
    set keys 0
    for {set p 0} {$p < $passes} {incr p} {
        foreach line [split $text \n] {
            set eq [string first = $line]
            if {$eq >= 0} {
                incr sum [string range $line [expr {$eq + 1}] end]
                incr keys $eq
            }
        }
    }
    puts "$sum $keys"
}
set text ""
for {set i 1} {$i <= 200} {incr i} { append text "key$i=[expr {$i * 37}]\n" }
run $text 10000
