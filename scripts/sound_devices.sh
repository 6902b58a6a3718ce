# Sourced by scripts/run: which sound devices the program can play on live.

# Prints each sound device found, one a line: ALSA playback cards and a running JACK server (jackd's
# own or PipeWire's; JACK_DEFAULT_SERVER names it as for every JACK client). False when there is none.
list_sound_devices() {
    local found=1 card
    for card in /dev/snd/pcmC*D*p; do
        [ -e "$card" ] || continue
        echo "sound card $card"
        found=0
    done
    # Asks without starting a server, and gives up on one that does not answer.
    if command -v jack_lsp >/dev/null 2>&1 && JACK_NO_START_SERVER=1 timeout 5 jack_lsp >/dev/null 2>&1; then
        echo "JACK server ${JACK_DEFAULT_SERVER:-default}"
        found=0
    fi
    return $found
}
