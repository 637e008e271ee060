# Every test run draws through these: in the sanitizer builds they are optimised (still fully
# instrumented), so that the end-to-end runs spend their time on the application rather than on
# unoptimised pixel loops. They do not share the precompiled header, built without optimisation.
rz_optimise_in_sanitizer_builds(${MODULE_TARGET})
