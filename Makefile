# Jabberden. Every target runs scripts/setup first, which installs what is missing.
.PHONY: setup run test bench client host

setup:
	@scripts/setup

# The web client, built into client/dist (the host embeds it).
client: setup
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
