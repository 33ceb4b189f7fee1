"""Reads a stored message the way a mail reader would (Python's email package) and
prints what arrived as JSON: the decoded headers, the text, each attachment's name,
size and SHA-256, and the longest line of the raw data."""
import email
import email.policy
import hashlib
import json
import sys

with open(sys.argv[1], "rb") as f:
    raw = f.read()
message = email.message_from_bytes(raw, policy=email.policy.default)


def addresses(name):
    header = message[name]
    return [[a.display_name, a.addr_spec] for a in header.addresses] if header else []


text = message.get_body(preferencelist=("plain",))
attachments = []
for part in message.iter_attachments():
    data = part.get_payload(decode=True)
    attachments.append({"name": part.get_filename(), "size": len(data),
                        "sha256": hashlib.sha256(data).hexdigest()})
print(json.dumps({
    "from": addresses("From"),
    "to": addresses("To"),
    "cc": addresses("Cc"),
    "to_headers": len(message.get_all("To", [])),
    "cc_headers": len(message.get_all("Cc", [])),
    "subject": message["Subject"],
    "date": message["Date"] is not None,
    "text": text.get_content() if text is not None else None,
    "attachments": attachments,
    "longest_line": max(len(line) for line in raw.split(b"\r\n")),
    "defects": [str(d) for d in message.defects],
}))
