#!/bin/sh
# Makes caller_speech.wav, what the simulated caller says to the answering machine:
# 8 kHz mono 16-bit PCM, so that the play and record paths also convert between formats.
set -e
cd "$(dirname "$0")"
espeak-ng -v en -s 150 -w speech-full.wav "Hello, this is Anna. Please call me back tomorrow morning."
sox speech-full.wav -r 8000 -c 1 -b 16 -e signed-integer caller_speech.wav
rm speech-full.wav
