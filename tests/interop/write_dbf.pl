#!/usr/bin/perl
# Writes the peer-made test table with the Perl XBase module (dBASE III with
# memo); the same rows as write_dbf.py, the third deleted.
use strict;
use warnings;
use XBase;

my $path = $ARGV[0];
my $t = XBase->create(name => $path, version => 3,
    field_names => [qw(NAME QTY PRICE NEG BORN OK NOTES)],
    field_types => [qw(C N N N D L M)],
    field_lengths => [12, 6, 10, 8, 8, 1, 10],
    field_decimals => [0, 0, 2, 3, 0, 0, 0]) or die XBase->errstr;
my @rows = (
    ["Alice", 1, 12.5, -0.125, "20240229", 1, "short memo"],
    ["Bob", 0, 0, 0, "19000101", 0, "line one\r\nline two"],
    ["Deleted", 3, 3.25, 1.5, "20001231", 1, ""],
    ["Long memo", 999999, 9999999.99, -99.999, "20991231", 0, "x" x 1500],
);
for my $i (0 .. $#rows) { $t->set_record($i, @{$rows[$i]}) or die $t->errstr; }
$t->delete_record(2);
$t->close;
