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
