#!/usr/bin/python3
"""dedupe, exclude and scramble of lists too large for one machine, on Dask.

Reads the output of `tolvarix-cli keys` (each line the key of one entry, a tab, the
entry's own bytes, CR LF) in partitions on the workers of a Dask cluster and writes
what `tolvarix-cli` writes: the entries' own bytes, each followed by CR LF.

- dedupe:   one entry per class of equal keys, the first of its class in list order,
            the classes in the order of their keys.
- scramble: every entry, in the order of the keys, a class in list order.
- exclude:  every entry whose key none of the exclusion files holds, in list order.

Rows are moved between workers by their key (a range of keys for dedupe and scramble,
so that the partitions come out in key order; a hash of the key for exclude, with the
exclusion keys moved the same way), and every row carries its place in the list, so the
result does not depend on how the input was cut. A key is held as the bytes its hex
spells, half the size, and compared as bytes: the contract's order. See docs/SCALE.md.

    dask_tidy.py dedupe -o deduped.txt list.keys
    dask_tidy.py exclude --exclude unsubscribed.keys -o send.txt list.keys
    dask_tidy.py scramble --scheduler tcp://10.0.0.5:8786 -o sorted.txt /shared/list.keys

Paths are read and written by the workers: on a cluster of several machines they must
name a folder every machine sees (a shared folder, or an object store URL that fsspec
understands, such as s3://bucket/list.keys with s3fs installed).
"""

import argparse
import bisect
import posixpath
import sys
import time

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask.bytes import read_bytes
from distributed import Client, LocalCluster
from fsspec.core import url_to_fs

LINE_END = b"\r\n"
# The place of a line in the list: its block's number in the high bits, its line within
# the block in the low ones, so that positions order as the list does.
BLOCK_SHIFT = 32
META = pd.DataFrame(
    {
        "key": pd.Series([], dtype=object),
        "pos": pd.Series([], dtype=np.int64),
        "entry": pd.Series([], dtype=object),
    }
)


def parse_block(data, block):
    """The rows of one block of a keys file: key, position, entry (all but the position
    bytes)."""
    lines = data.split(LINE_END)
    if lines and lines[-1] == b"":
        lines.pop()
    keys = []
    entries = []
    for line in lines:
        key, tab, entry = line.partition(b"\t")
        try:
            if not tab:
                raise ValueError("no tab")
            keys.append(bytes.fromhex(key.decode("ascii")))
        except ValueError as error:
            raise ValueError(f"not a line of keys in block {block} ({error}): {line[:60]!r}")
        entries.append(entry)
    base = block << BLOCK_SHIFT
    return pd.DataFrame(
        {
            "key": pd.Series(keys, dtype=object),
            "pos": pd.Series(np.arange(base, base + len(keys), dtype=np.int64)),
            "entry": pd.Series(entries, dtype=object),
        }
    )


def read_keys(paths, blocksize):
    """The keys files as one frame in list order, one partition a block."""
    _, per_file = read_bytes(paths, delimiter=LINE_END, blocksize=blocksize, sample=False)
    parts = []
    for blocks in per_file:
        for data in blocks:
            parts.append(dask.delayed(parse_block)(data, len(parts)))
    if not parts:
        return dd.from_pandas(META, npartitions=1), 0
    return dd.from_delayed(parts, meta=META, verify_meta=False), len(parts)


def sample_keys(frame, per_partition):
    """Keys drawn evenly from each partition, sorted."""

    def draw(part):
        keys = part["key"].to_numpy()
        if len(keys) <= per_partition:
            return list(keys)
        return list(keys[np.linspace(0, len(keys) - 1, per_partition).astype(np.int64)])

    drawn = dask.compute(*[dask.delayed(draw)(p) for p in frame.to_delayed()])
    return sorted(k for part in drawn for k in part)


def bounds_of(sample, buckets):
    """buckets - 1 distinct keys that cut the sample into parts of about equal size."""
    if not sample:
        return []
    step = len(sample) / buckets
    cuts = sorted({sample[int(i * step)] for i in range(1, buckets)})
    return cuts


def to_partitions(frame, column, count):
    """Rows moved so that partition i holds the rows whose `column` is i."""
    divisions = list(range(count)) + [count - 1]
    return frame.set_index(column, divisions=divisions, drop=True, shuffle="tasks")


def in_order(part):
    """`part` sorted by key, equal keys by position (two sorts: half the time of one by
    both columns)."""
    part = part.sort_values("pos").sort_values("key", kind="stable")
    return part.reset_index(drop=True)


def by_key_range(frame, buckets, per_partition=200):
    """Rows moved by a range of their key: each class whole in one partition, the
    partitions in key order, each sorted by key and then by list position."""
    bounds = bounds_of(sample_keys(frame, per_partition), buckets)

    def bucket(part):
        part = part.copy()
        part["bucket"] = [bisect.bisect_right(bounds, k) for k in part["key"]]
        return part

    meta = META.assign(bucket=pd.Series([], dtype=np.int64))
    moved = to_partitions(frame.map_partitions(bucket, meta=meta), "bucket", len(bounds) + 1)
    return moved.map_partitions(in_order, meta=META)


def dedupe(frame, buckets):
    ordered = by_key_range(frame, buckets)
    return ordered.map_partitions(lambda p: p.drop_duplicates("key", keep="first"), meta=META)


def scramble(frame, buckets):
    return by_key_range(frame, buckets)


def exclude(frame, excluded, blocks, buckets):
    """The rows whose key no row of `excluded` has, back in list order."""
    left = frame.shuffle("key", npartitions=buckets, shuffle="tasks")
    right = excluded[["key"]].shuffle("key", npartitions=buckets, shuffle="tasks")

    def keep(part, gone):
        return part[~part["key"].isin(set(gone["key"]))]

    kept = dd.from_delayed(
        [
            dask.delayed(keep)(a, b)
            for a, b in zip(left.to_delayed(), right.to_delayed())
        ],
        meta=META,
        verify_meta=False,
    )
    # Back to list order: a row's block is its partition again.
    with_block = kept.map_partitions(
        lambda p: p.assign(block=p["pos"].to_numpy() >> BLOCK_SHIFT),
        meta=META.assign(block=pd.Series([], dtype=np.int64)),
    )
    moved = to_partitions(with_block, "block", max(blocks, 1))
    return moved.map_partitions(
        lambda p: p.sort_values("pos").reset_index(drop=True), meta=META
    )


def write_part(part, fs, path):
    with fs.open(path, "wb") as out:
        out.write(b"".join(e + LINE_END for e in part["entry"]))
    return len(part)


def write_output(frame, output):
    """Each partition written by a worker beside the output (in the same folder or
    object store), then joined in order into the output."""
    fs, path = url_to_fs(output)
    stem = posixpath.join(fs._parent(path), "." + posixpath.basename(path) + ".part-")
    parts = frame.to_delayed()
    names = [f"{stem}{i:06d}" for i in range(len(parts))]
    temporary = path + ".writing"
    try:
        counts = dask.compute(
            *[dask.delayed(write_part)(p, fs, n) for p, n in zip(parts, names)]
        )
        with fs.open(temporary, "wb") as out:
            for name in names:
                with fs.open(name, "rb") as part:
                    while chunk := part.read(1 << 24):
                        out.write(chunk)
        fs.mv(temporary, path)
    finally:
        for name in names + [temporary]:
            if fs.exists(name):
                fs.rm(name)
    return sum(counts)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="dedupe, exclude or scramble the output of `tolvarix-cli keys` on a "
        "Dask cluster; writes the entries' own bytes with CR LF."
    )
    parser.add_argument("operation", choices=["dedupe", "exclude", "scramble"])
    parser.add_argument("inputs", nargs="+", help="keys files of the list, in list order")
    parser.add_argument("-o", "--output", required=True, help="the file to write")
    parser.add_argument(
        "--exclude",
        action="append",
        default=[],
        metavar="KEYS",
        help="keys file of addresses to remove (exclude; may be given more than once)",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler, tcp://HOST:PORT")
    where.add_argument(
        "--workers",
        type=int,
        default=3,
        metavar="N",
        help="worker processes of a local cluster started for the run (default 3)",
    )
    parser.add_argument(
        "--memory-limit",
        default="4GiB",
        metavar="SIZE",
        help="memory of each local worker (default 4GiB)",
    )
    parser.add_argument(
        "--blocksize",
        default="64MiB",
        metavar="SIZE",
        help="bytes of keys read as one partition (default 64MiB)",
    )
    parser.add_argument(
        "--partitions",
        type=int,
        metavar="N",
        help="partitions the rows are moved into (default: as many as input blocks)",
    )
    options = parser.parse_args(argv)
    if options.operation == "exclude" and not options.exclude:
        parser.error("exclude needs --exclude KEYS")
    if options.operation != "exclude" and options.exclude:
        parser.error("--exclude is for exclude only")
    return options


def run(options):
    frame, blocks = read_keys(options.inputs, options.blocksize)
    buckets = options.partitions or max(blocks, 1)
    if options.operation == "dedupe":
        result = dedupe(frame, buckets)
    elif options.operation == "scramble":
        result = scramble(frame, buckets)
    else:
        excluded, _ = read_keys(options.exclude, options.blocksize)
        result = exclude(frame, excluded, blocks, buckets)
    return write_output(result, options.output)


def main(argv=None):
    options = parse_arguments(sys.argv[1:] if argv is None else argv)
    started = time.monotonic()
    if options.scheduler:
        client = Client(options.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(
            n_workers=options.workers,
            threads_per_worker=1,
            processes=True,
            memory_limit=options.memory_limit,
            dashboard_address=None,
        )
        client = Client(cluster)
    try:
        written = run(options)
    except (OSError, ValueError) as error:
        # A file that cannot be read or written, or a line that is not one of keys.
        print(f"dask_tidy: {error}", file=sys.stderr)
        return 1
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(
        f"dask_tidy: {options.operation}: {written} lines written to {options.output} "
        f"in {time.monotonic() - started:.2f} s",
        file=sys.stderr,
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
