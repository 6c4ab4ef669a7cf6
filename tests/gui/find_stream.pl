# Finds a stretch of a rendered sample stream inside a recording, byte for byte.
#   perl find_stream.pl RENDER.raw RECORDING.raw SECONDS RATE
# Tries the render's first SECONDS, then from half a second and from one second in (a
# piece of pure silence does not count); exits 0 when a piece is found.
use strict;
my ($render_path, $rec_path, $seconds, $rate) = @ARGV;
local $/;
open(my $w, '<:raw', $render_path) or die "$render_path: $!\n";
my $render = <$w>;
open(my $r, '<:raw', $rec_path) or die "$rec_path: $!\n";
my $rec = <$r>;
my $need = int($seconds * $rate) * 2;
for my $skip (0, $rate, 2 * $rate) {
    my $piece = substr($render, $skip, $need);
    next if length($piece) < $need || $piece =~ /^\0*$/;
    my $at = index($rec, $piece);
    if ($at >= 0) {
        printf "found %.1f s of the render (from %.1f s) at %.2f s of the recording\n",
            $seconds, $skip / 2 / $rate, $at / 2 / $rate;
        exit 0;
    }
}
printf "not found: %d bytes recorded\n", length($rec);
exit 1;
