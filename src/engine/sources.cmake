# Engine sources (owned by the engine). No Qt GUI classes here.
target_sources(norvane_core PRIVATE
)
