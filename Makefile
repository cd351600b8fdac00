# Jabberden. Every target runs scripts/setup first, which installs what is missing.
.PHONY: setup run test bench dsp client host

setup:
	@scripts/setup

# The audio processors' WebAssembly, into client/resources/audio (the client build runs it too).
dsp: setup
	@scripts/build-dsp

# The web client, built into client/dist (the host embeds it), with the audio processors.
client: dsp
	@npm run --silent build -w @jabberden/client

# The desktop host, built against client/dist.
host: client
	@scripts/build-host

run: setup
	@scripts/run

test: setup
	@scripts/test

bench: setup
	@scripts/bench
