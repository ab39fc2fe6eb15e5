# Start-up baseline: an empty script.
