"""Bound f(x) = x*(x-1)*sin(x) + exp(-x) over [0, 10] cut into many pieces, as a Dask array.

The pieces are one IntervalArray; dask.array.from_array cuts it into chunks,
and f is written once, with NumPy's ufuncs and the array operators, for an
IntervalArray and for a Dask array of interval chunks alike. The hull of the
images, reduced chunk by chunk, encloses the range of f over [0, 10]: the same
interval as one process computes over the whole array, since every element is
computed bit for bit the same way in any chunk.

    python examples/dask_sweep.py [pieces] [chunks]

runs the sweep in one process, with Dask's local (threaded) scheduler, and on
a dask.distributed LocalCluster of two worker processes, to which the chunks
travel pickled (their lo and hi buffers). Needs the dask extra:
pip install "varnelo[dask]".
"""

from __future__ import annotations

import sys
import time
from typing import Any

import numpy as np

from varnelo import Interval, IntervalArray


def f(x: Any) -> Any:
    """x*(x-1)*sin(x) + exp(-x) for an IntervalArray or a Dask array of them."""
    return x * (x - 1) * np.sin(x) + np.exp(-x)


def hull(x: Any) -> Any:
    """The hull of a Dask array of intervals: each chunk's hull, then the hull of those (one element)."""
    import dask.array as da

    return da.reduction(x, IntervalArray.hull, IntervalArray.hull, keepdims=True, dtype=x.dtype)


def bound_in_one_process(pieces: IntervalArray) -> Interval:
    return f(pieces).hull()


def chunks_of(pieces: IntervalArray, chunks: int) -> Any:
    """A Dask array of the pieces in `chunks` chunks, held in this process's graph."""
    import dask.array as da

    return da.from_array(pieces, chunks=-(-pieces.size // chunks))


def chunks_on_workers(pieces: IntervalArray, chunks: int, client: Any) -> Any:
    """A Dask array of the pieces whose chunks are scattered to a cluster's workers first, pickled."""
    import dask.array as da

    step = -(-pieces.size // chunks)
    parts = [pieces[i:i + step] for i in range(0, pieces.size, step)]
    futures = client.scatter(parts)
    return da.concatenate([da.from_delayed(future, shape=part.shape, dtype=part.dtype, meta=part[:0])
                           for future, part in zip(futures, parts)])


def bound_with_dask(pieces: IntervalArray, chunks: int) -> Interval:
    """The same expression on a Dask array, with Dask's local (threaded) scheduler."""
    return hull(f(chunks_of(pieces, chunks))).compute(scheduler="threads")[0]  # type: ignore[no-any-return]


def bound_on_cluster(pieces: IntervalArray, chunks: int, client: Any) -> Interval:
    """The same expression computed by a dask.distributed cluster."""
    return client.compute(hull(f(chunks_on_workers(pieces, chunks, client)))).result()[0]  # type: ignore[no-any-return]


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    chunks = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    from dask.distributed import Client, LocalCluster

    pieces = IntervalArray.subdivide(0, 10, n)
    t = time.perf_counter()
    single = bound_in_one_process(pieces)
    print(f"one process:             {single}  {time.perf_counter() - t:.2f} s")
    t = time.perf_counter()
    local = bound_with_dask(pieces, chunks)
    print(f"Dask local scheduler:    {local}  {time.perf_counter() - t:.2f} s")
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        t = time.perf_counter()
        distributed = bound_on_cluster(pieces, chunks, client)
        print(f"LocalCluster, 2 workers: {distributed}  {time.perf_counter() - t:.2f} s")
    print("same enclosure:", single == local == distributed)


if __name__ == "__main__":
    main()
