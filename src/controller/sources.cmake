# Controller sources.
target_sources(norvane_core PRIVATE
)
