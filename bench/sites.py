"""Sites that the benchmarks serve: files under NAME/client/ and the manifest
that lists them, plus NAME.urls with each file's path below the base URL."""
import hashlib
import os


def publish_site(www, name, items):
    """Writes items, (relative path, bytes) pairs, as the site NAME in www."""
    lines = ["version\t1\n"]
    urls = []
    for rel, data in items:
        path = os.path.join(www, name, "client", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        lines.append("%s\t%d\t%s\n" % (hashlib.md5(data).hexdigest(), len(data), rel))
        urls.append("client/%s\n" % rel)
    with open(os.path.join(www, name, "manifest.txt"), "w", newline="\n") as f:
        f.write("".join(lines))
    with open(os.path.join(www, name + ".urls"), "w") as f:
        f.write("".join(urls))


def link_with_sha256(www, name, source):
    """The site NAME in www: the files of the site SOURCE (hard links) and its
    manifest with a sha256 line after each file line, as velmora-publish
    writes them."""
    lines = []
    with open(os.path.join(www, source, "manifest.txt"), newline="\n") as f:
        for line in f:
            lines.append(line)
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or len(fields[0]) != 32:
                continue
            path = os.path.join(www, name, "client", fields[2])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.link(os.path.join(www, source, "client", fields[2]), path)
            digest = hashlib.sha256()
            with open(path, "rb") as data:
                for block in iter(lambda: data.read(1 << 20), b""):
                    digest.update(block)
            lines.append("sha256\t%s\t%s\n" % (digest.hexdigest(), fields[2]))
    with open(os.path.join(www, name, "manifest.txt"), "w", newline="\n") as f:
        f.write("".join(lines))
