#!/usr/bin/perl
# Prints a table as one canonical line per record, read by the Perl XBase
# module (same format as read_dbf.py; records in file order).
use strict;
use warnings;
use XBase;

my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
binmode STDOUT;
my @types = $t->field_types;
my @decs = $t->field_decimals;
print "count=", $t->last_record + 1, "\n";
sub esc { my $s = shift; $s =~ s/\\/\\\\/g; $s =~ s/\|/\\|/g; $s =~ s/\r/\\r/g; $s =~ s/\n/\\n/g; $s }
for my $i (0 .. $t->last_record) {
    my ($del, @v) = $t->get_record($i);
    my @out;
    for my $k (0 .. $#v) {
        my ($ty, $v) = ($types[$k], $v[$k]);
        if (!defined $v) { push @out, ""; next; }
        if ($ty eq 'N' || $ty eq 'F') { push @out, ($v =~ /\d/) ? sprintf("%.4f", $v) : ""; }
        elsif ($ty eq 'L') { push @out, $v ? "T" : "F"; }
        elsif ($ty eq 'D') { $v =~ s/\s+$//; push @out, $v; }
        else { $v =~ s/ +$//; push @out, esc($v); }
    }
    print(($del ? "*" : " "), "|", join("|", @out), "\n");
}
