#!/usr/bin/perl
# Prints each place where GCC 12 (Debian 12) is known to miscompile a coroutine, and exits
# non-zero when there is one: a co_await inside a condition or a ?:, a co_return co_await, and a
# lambda copying what it captures inside a co_await (the copies are destroyed twice). Each
# awaited value is first given a name, each such lambda too.
#
#   scripts/check-coroutines.pl FILE...
use strict; use warnings;
my $status = 0;
for my $file (@ARGV) {
    open(my $fh, '<', $file) or next;
    local $/; my $text = <$fh>; close $fh;
    # Comments out of the way, keeping line numbers.
    $text =~ s{//[^\n]*}{}g;
    while ($text =~ /co_await\b/g) {
        my $at = pos($text) - 8;
        # The statement around it: back to the previous ; { or }, on to the next ;
        my $start = $at; $start-- while $start > 0 && substr($text, $start - 1, 1) !~ /[;{}]/;
        my $end = index($text, ';', $at); $end = length($text) if $end < 0;
        my $statement = substr($text, $start, $end - $start);
        my $line = 1 + (substr($text, 0, $at) =~ tr/\n//);
        my $why;
        if ($statement =~ /\b(if|while|switch)\s*\((?:(?!\)\s*[{\w]).)*co_await/s && $statement !~ /\)\s*[^;]*=\s*co_await/s) { $why = 'a co_await inside a condition'; }
        $why //= 'co_return co_await' if $statement =~ /co_return\s+co_await/;
        $why //= 'a co_await inside ?:' if $statement =~ /(\?|[^:]:)\s*co_await/;
        # A lambda that copies what it captures: GCC 12 destroys the copies twice. Captures by
        # reference and `this` have nothing to destroy.
        my $rest = substr($text, $at, $end - $at);
        while (!$why && $rest =~ /\[([^\]\[]+)\]\s*(\([^)]*\))?\s*(mutable\s*)?(->\s*[\w:<> ]+)?\s*\{/sg) {
            my @captures = map { s/^\s+|\s+$//gr } split /,/, $1;
            $why = 'a lambda copying its captures inside a co_await'
                if grep { $_ !~ /^(&\w*|this)$/ } @captures;
        }
        if ($why) { print "$file:$line: $why\n"; $status = 1; }
    }
}
exit $status;
