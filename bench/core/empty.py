# Start-up baseline: an empty module.
