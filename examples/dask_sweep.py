"""Bound f(x) = x*(x-1)*sin(x) + exp(-x) over [0, 10] cut into many pieces, in chunks on Dask.

The pieces are one IntervalArray; its chunks (slices of it) are the units of
work. Each task evaluates f over its chunk and returns the hull of the
images; the hull of those hulls is the enclosure of the range of f over
[0, 10], the same interval as one process computes over the whole array.

    python examples/dask_sweep.py [pieces] [chunks]

runs the sweep in one process, with Dask's local (threaded) scheduler, and on
a dask.distributed LocalCluster of two worker processes, to which the chunks
travel pickled (their lo and hi buffers). Needs the dask extra:
pip install "varnelo[dask]".
"""

from __future__ import annotations

import sys
import time
from functools import reduce

import varnelo as vn
from varnelo import Interval, IntervalArray


def f(x: IntervalArray) -> IntervalArray:
    return x * (x - 1) * vn.array.sin(x) + vn.array.exp(-x)


def chunk_bound(pieces: IntervalArray) -> Interval:
    """Enclosure of f over the union of the pieces."""
    return f(pieces).hull()


def hull_of(bounds: list[Interval]) -> Interval:
    return reduce(vn.hull, bounds)


def chunked(pieces: IntervalArray, chunks: int) -> list[IntervalArray]:
    step = -(-pieces.size // chunks)
    return [pieces[i:i + step] for i in range(0, pieces.size, step)]


def bound_in_one_process(pieces: IntervalArray) -> Interval:
    return chunk_bound(pieces)


def bound_with_dask(pieces: IntervalArray, chunks: int) -> Interval:
    """Dask's local scheduler: one delayed task per chunk, then their hull."""
    import dask

    parts = [dask.delayed(chunk_bound)(chunk) for chunk in chunked(pieces, chunks)]
    return dask.delayed(hull_of)(parts).compute(scheduler="threads")  # type: ignore[no-any-return]


def bound_on_cluster(pieces: IntervalArray, chunks: int, client: object) -> Interval:
    """A dask.distributed client: the chunks are scattered to the workers, pickled."""
    futures = client.scatter(chunked(pieces, chunks))  # type: ignore[attr-defined]
    parts = client.map(chunk_bound, futures)  # type: ignore[attr-defined]
    return client.submit(hull_of, parts).result()  # type: ignore[attr-defined,no-any-return]


def main() -> None:
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    chunks = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    from dask.distributed import Client, LocalCluster

    pieces = IntervalArray.subdivide(0, 10, n)
    t = time.perf_counter()
    single = bound_in_one_process(pieces)
    print(f"one process:          {single}  {time.perf_counter() - t:.2f} s")
    t = time.perf_counter()
    local = bound_with_dask(pieces, chunks)
    print(f"Dask local scheduler: {local}  {time.perf_counter() - t:.2f} s")
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        t = time.perf_counter()
        distributed = bound_on_cluster(pieces, chunks, client)
        print(f"LocalCluster, 2 workers: {distributed}  {time.perf_counter() - t:.2f} s")
    print("same enclosure:", single == local == distributed)


if __name__ == "__main__":
    main()
