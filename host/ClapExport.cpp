// Replaced by the CLAP entry record.
