#pragma once

// The rules every pixel loop of the core follows. Code that relies on one of them says so
// with the rule's name rather than restating it.
//
// EXACT ARITHMETIC: pixel arithmetic is single precision in a fixed order of operations;
// sums over many pixels, histogram axes and the diffraction kernel are double precision.
// The compiler never fuses a multiply and an add (-ffp-contract=off for the whole build),
// so a result does not depend on the processor having FMA instructions.
//
// VECTOR PATHS REPRODUCE THE SCALAR BITS: a loop written with vector registers (Vec4, SSE2,
// AVX2) performs, lane by lane, the scalar form's operations in the scalar form's order.
// Results are bit-identical to the scalar form, whatever the register width chosen at run
// time, and tests compare the two.
//
// ALLOCATE BEFORE THE PARALLEL REGION: buffers a parallel loop needs (per-thread rows,
// per-thread histogram counts, output images) are allocated before the loop starts. An
// exception cannot leave an OpenMP region, so running out of memory inside one would end
// the program; outside it, std::bad_alloc reaches the processing session, which reports it
// and fails the pass cleanly.
//
// PARALLEL LOOPS WRITE DISJOINT PIXELS: every iteration of a parallel loop writes its own
// pixels, rows or column blocks (gather form), with a static schedule, so the result does
// not depend on the number of threads.
