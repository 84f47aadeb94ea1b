#!/usr/bin/python3
"""Drives an S3 endpoint with boto3, a client we did not write, to show that our
loopback S3 test server speaks what a real S3 client expects.

Run with Debian's /usr/bin/python3 (python3-boto3). Credentials come from the
S3_CHECK_KEY_ID and S3_CHECK_SECRET variables, never from the command line, so
that they do not show in process listings.

  s3_boto3_check.py --endpoint URL [--ca FILE] operations
      every operation the cloud client uses; expects the buckets "versioned"
      (versioned), "b2like" (always versioned, refuses If-None-Match) and an
      injected DeleteObjects error for key "delete/refused" in bucket "plain",
      which it creates itself
  s3_boto3_check.py --endpoint URL list-buckets NAME...
      ListBuckets must name these buckets (also for s3rver)
  s3_boto3_check.py --endpoint URL wrong-secret
      a request signed with another secret must get 403 SignatureDoesNotMatch
  s3_boto3_check.py --endpoint URL read-object BUCKET KEY SHA256
      the object's bytes must have this SHA-256 (hex)
  s3_boto3_check.py --endpoint URL [--region NAME] read-attributes BUCKET KEY JSON
      the object's HeadObject fields named in the JSON object ("ContentType",
      "Metadata", ...) and its "TagSet", if named, must equal the JSON's

Prints one line per check and exits 1 when any failed.
"""

import argparse
import base64
import contextlib
import hashlib
import json
import os
import sys
import urllib.parse

import boto3
import botocore
from botocore.config import Config
from botocore.exceptions import ClientError

MIB = 1024 * 1024
SPECIAL_KEY = "dir with space/plus+percent%25~tilde/\u00fcnic\u00f8de \u6587.txt"


def make_client(endpoint, ca, secret=None, region="us-east-1"):
    settings = dict(
        region_name=region,
        signature_version="s3v4",
        s3={"addressing_style": "path"},
        retries={"max_attempts": 1, "mode": "standard"},
    )
    # Newer botocore adds CRC checksums to every request unless told not to;
    # Debian 12's does not know these settings.
    try:
        config = Config(request_checksum_calculation="when_required",
                        response_checksum_validation="when_required", **settings)
    except TypeError:
        config = Config(**settings)
    return boto3.session.Session().client(
        "s3",
        endpoint_url=endpoint,
        aws_access_key_id=os.environ["S3_CHECK_KEY_ID"],
        aws_secret_access_key=secret if secret is not None else os.environ["S3_CHECK_SECRET"],
        verify=ca if ca else True,
        config=config,
    )


@contextlib.contextmanager
def extra_headers(client, operation, headers):
    """Adds headers this botocore has no parameter for (If-None-Match on PutObject...)
    before the request is signed."""
    def add(request, **_):
        for name, value in headers.items():
            request.headers[name] = value
    event = "before-sign.s3." + operation
    client.meta.events.register(event, add)
    try:
        yield
    finally:
        client.meta.events.unregister(event, add)


def error_of(call):
    """(HTTP status, code) of the ClientError that `call` raises."""
    try:
        call()
    except ClientError as error:
        return (error.response["ResponseMetadata"]["HTTPStatusCode"], error.response["Error"]["Code"])
    raise AssertionError("the request succeeded where an error was expected")


def expect(condition, detail):
    if not condition:
        raise AssertionError(detail)


def md5_hex(data):
    return hashlib.md5(data).hexdigest()


class Operations:
    def __init__(self, client):
        self.s3 = client

    # Buckets
    def list_and_create_buckets(self):
        self.s3.create_bucket(Bucket="plain")
        names = [b["Name"] for b in self.s3.list_buckets()["Buckets"]]
        expect({"plain", "versioned", "b2like"} <= set(names), "buckets: %r" % names)
        expect(error_of(lambda: self.s3.head_bucket(Bucket="absent-bucket"))[0] == 404, "HeadBucket of a missing bucket")

    # PutObject, HeadObject, GetObject, tagging
    def put_head_get_with_attributes(self):
        body = b"hello, attributes"
        put = self.s3.put_object(
            Bucket="plain", Key="attrs/file.txt", Body=body,
            Metadata={"origin": "boto3", "Mixed-Case": "Value"},
            ContentType="text/plain; charset=utf-8", ContentEncoding="identity",
            ContentDisposition='attachment; filename="file.txt"', CacheControl="max-age=60",
            ContentLanguage="en", Expires="Wed, 21 Oct 2037 07:28:00 GMT",
            ServerSideEncryption="AES256", Tagging="project=corvane&kind=a%20test")
        expect(put["ETag"] == '"%s"' % md5_hex(body), "PutObject ETag %s" % put["ETag"])
        expect(put.get("ServerSideEncryption") == "AES256", "PutObject echoes the encryption")
        expect("VersionId" not in put, "an unversioned bucket names no version")
        head = self.s3.head_object(Bucket="plain", Key="attrs/file.txt")
        expect(head["ContentLength"] == len(body), "HeadObject length")
        expect(head["ETag"] == put["ETag"], "HeadObject ETag")
        expect(head["Metadata"] == {"origin": "boto3", "mixed-case": "Value"}, "metadata %r" % head["Metadata"])
        expect(head["ContentType"] == "text/plain; charset=utf-8", "content type")
        expect(head["ContentEncoding"] == "identity", "content encoding")
        expect(head["ContentDisposition"] == 'attachment; filename="file.txt"', "content disposition")
        expect(head["CacheControl"] == "max-age=60", "cache control")
        expect(head["ContentLanguage"] == "en", "content language")
        expect(head["Expires"].year == 2037, "expires")
        expect(head["ServerSideEncryption"] == "AES256", "encryption")
        expect(head.get("LastModified") is not None, "last modified")
        get = self.s3.get_object(Bucket="plain", Key="attrs/file.txt")
        expect(get["Body"].read() == body, "GetObject body")
        expect(get.get("TagCount") == 2, "tag count")
        tags = self.s3.get_object_tagging(Bucket="plain", Key="attrs/file.txt")["TagSet"]
        expect(tags == [{"Key": "project", "Value": "corvane"}, {"Key": "kind", "Value": "a test"}], "tags %r" % tags)
        self.s3.put_object_tagging(Bucket="plain", Key="attrs/file.txt",
                                   Tagging={"TagSet": [{"Key": "k", "Value": "v & w"}]})
        tags = self.s3.get_object_tagging(Bucket="plain", Key="attrs/file.txt")["TagSet"]
        expect(tags == [{"Key": "k", "Value": "v & w"}], "replaced tags %r" % tags)
        expect(error_of(lambda: self.s3.head_object(Bucket="plain", Key="attrs/absent"))[0] == 404, "HeadObject 404")
        expect(error_of(lambda: self.s3.get_object(Bucket="plain", Key="attrs/absent")) == (404, "NoSuchKey"),
               "GetObject NoSuchKey")

    def special_keys_round_trip(self):
        for key in (SPECIAL_KEY, "a+b", "100%", "~home", "x/ y /z"):
            data = key.encode("utf-8") * 3
            self.s3.put_object(Bucket="plain", Key=key, Body=data)
            expect(self.s3.get_object(Bucket="plain", Key=key)["Body"].read() == data, "round trip of %r" % key)
            self.s3.head_object(Bucket="plain", Key=key)
        listed = [o["Key"] for o in self.s3.list_objects_v2(Bucket="plain", Prefix="dir with")["Contents"]]
        expect(listed == [SPECIAL_KEY], "listed %r" % listed)

    def empty_object(self):
        put = self.s3.put_object(Bucket="plain", Key="empty", Body=b"")
        expect(put["ETag"] == '"d41d8cd98f00b204e9800998ecf8427e"', "empty ETag")
        expect(self.s3.head_object(Bucket="plain", Key="empty")["ContentLength"] == 0, "empty length")
        expect(self.s3.get_object(Bucket="plain", Key="empty")["Body"].read() == b"", "empty body")

    # Ranges and read conditions
    def ranged_and_conditional_get(self):
        data = bytes(range(256)) * 4
        etag = self.s3.put_object(Bucket="plain", Key="range.bin", Body=data)["ETag"]
        part = self.s3.get_object(Bucket="plain", Key="range.bin", Range="bytes=10-19", IfMatch=etag)
        expect(part["Body"].read() == data[10:20], "range body")
        expect(part["ContentRange"] == "bytes 10-19/1024", "content range %s" % part["ContentRange"])
        expect(part["ResponseMetadata"]["HTTPStatusCode"] == 206, "206")
        tail = self.s3.get_object(Bucket="plain", Key="range.bin", Range="bytes=-5")["Body"].read()
        expect(tail == data[-5:], "suffix range")
        expect(error_of(lambda: self.s3.get_object(Bucket="plain", Key="range.bin", Range="bytes=2000-2001"))
               == (416, "InvalidRange"), "unsatisfiable range")
        expect(error_of(lambda: self.s3.get_object(Bucket="plain", Key="range.bin", Range="bytes=0-1",
                                                   IfMatch='"0123"')) == (412, "PreconditionFailed"), "If-Match GET")

    # Conditional writes
    def conditional_put(self):
        first = self.s3.put_object(Bucket="plain", Key="cond/once", Body=b"one")
        with extra_headers(self.s3, "PutObject", {"If-None-Match": "*"}):
            expect(error_of(lambda: self.s3.put_object(Bucket="plain", Key="cond/once", Body=b"two"))
                   == (412, "PreconditionFailed"), "create-only put over an object")
            self.s3.put_object(Bucket="plain", Key="cond/new", Body=b"new")
        with extra_headers(self.s3, "PutObject", {"If-Match": '"ffffffffffffffffffffffffffffffff"'}):
            expect(error_of(lambda: self.s3.put_object(Bucket="plain", Key="cond/once", Body=b"three"))[0] == 412,
                   "If-Match put with another ETag")
        with extra_headers(self.s3, "PutObject", {"If-Match": first["ETag"]}):
            self.s3.put_object(Bucket="plain", Key="cond/once", Body=b"four")
        expect(self.s3.get_object(Bucket="plain", Key="cond/once")["Body"].read() == b"four", "If-Match put wrote")

    def copy_object(self):
        source = self.s3.put_object(Bucket="plain", Key="copy/source", Body=b"copy me", Metadata={"m": "1"},
                                    ContentType="text/x-source")
        done = self.s3.copy_object(Bucket="versioned", Key="copy/target", CopySource={"Bucket": "plain", "Key": "copy/source"},
                                   CopySourceIfMatch=source["ETag"])
        expect(done["CopyObjectResult"]["ETag"] == source["ETag"], "copy ETag")
        expect("VersionId" in done, "copy into a versioned bucket names the version")
        head = self.s3.head_object(Bucket="versioned", Key="copy/target")
        expect(head["Metadata"] == {"m": "1"} and head["ContentType"] == "text/x-source", "copy keeps attributes")
        expect(error_of(lambda: self.s3.copy_object(Bucket="plain", Key="copy/refused",
                                                    CopySource={"Bucket": "plain", "Key": "copy/source"},
                                                    CopySourceIfMatch='"0000"')) == (412, "PreconditionFailed"),
               "copy with a stale source ETag")
        self.s3.copy_object(Bucket="plain", Key="copy/replaced", CopySource={"Bucket": "plain", "Key": "copy/source"},
                            MetadataDirective="REPLACE", Metadata={"n": "2"}, ContentType="text/x-new")
        head = self.s3.head_object(Bucket="plain", Key="copy/replaced")
        expect(head["Metadata"] == {"n": "2"} and head["ContentType"] == "text/x-new", "REPLACE directive")
        special = self.s3.put_object(Bucket="plain", Key=SPECIAL_KEY, Body=b"special source")
        self.s3.copy_object(Bucket="plain", Key="copy/from-special", CopySource={"Bucket": "plain", "Key": SPECIAL_KEY},
                            CopySourceIfMatch=special["ETag"])

    def conditional_delete(self):
        etag = self.s3.put_object(Bucket="plain", Key="del/one", Body=b"1")["ETag"]
        with extra_headers(self.s3, "DeleteObject", {"If-Match": '"1234"'}):
            expect(error_of(lambda: self.s3.delete_object(Bucket="plain", Key="del/one"))[0] == 412, "If-Match delete")
        with extra_headers(self.s3, "DeleteObject", {"If-Match": etag}):
            self.s3.delete_object(Bucket="plain", Key="del/one")
        expect(error_of(lambda: self.s3.head_object(Bucket="plain", Key="del/one"))[0] == 404, "deleted")

    def delete_objects(self):
        keys = ["delete/a", "delete/b c", "delete/refused"]
        for key in keys:
            self.s3.put_object(Bucket="plain", Key=key, Body=b"x")
        result = self.s3.delete_objects(Bucket="plain", Delete={"Objects": [{"Key": k} for k in keys]})
        deleted = sorted(d["Key"] for d in result.get("Deleted", []))
        errors = [(e["Key"], e["Code"]) for e in result.get("Errors", [])]
        expect(deleted == ["delete/a", "delete/b c"], "deleted %r" % deleted)
        expect(errors == [("delete/refused", "AccessDenied")], "errors %r" % errors)
        expect(self.s3.head_object(Bucket="plain", Key="delete/refused")["ContentLength"] == 1, "refused key kept")

    # Listings
    def list_objects_v2_pages(self):
        keys = ["page/%02d" % i for i in range(7)] + ["page/sub/a", "page/sub/b", "page/zz/c", "page/sp ace+plus"]
        for key in keys:
            self.s3.put_object(Bucket="plain", Key=key, Body=b"p")
        seen = []
        pages = 0
        for page in self.s3.get_paginator("list_objects_v2").paginate(Bucket="plain", Prefix="page/",
                                                                      PaginationConfig={"PageSize": 2}):
            pages += 1
            seen += [o["Key"] for o in page.get("Contents", [])]
            expect(page["KeyCount"] <= 2, "page size")
        expect(sorted(seen) == sorted(keys) and len(seen) == len(keys), "paged keys %r" % seen)
        expect(pages == 6, "pages %d" % pages)
        # Asked for explicitly, EncodingType=url answers reach us undecoded.
        files, folders = [], []
        for page in self.s3.get_paginator("list_objects_v2").paginate(Bucket="plain", Prefix="page/", Delimiter="/",
                                                                      EncodingType="url",
                                                                      PaginationConfig={"PageSize": 3}):
            expect(page.get("EncodingType") == "url", "EncodingType answered")
            files += [urllib.parse.unquote_plus(o["Key"]) for o in page.get("Contents", [])]
            folders += [urllib.parse.unquote_plus(p["Prefix"]) for p in page.get("CommonPrefixes", [])]
        expect(sorted(files) == sorted(keys[:7] + ["page/sp ace+plus"]), "files %r" % files)
        expect(folders == ["page/sub/", "page/zz/"], "folders %r" % folders)
        v1 = self.s3.list_objects(Bucket="plain", Prefix="page/", MaxKeys=3)
        expect(v1["IsTruncated"] and len(v1["Contents"]) == 3, "ListObjects V1")

    # Multipart
    def multipart_upload(self):
        first = os.urandom(5 * MIB)
        last = b"tail"
        source = self.s3.put_object(Bucket="plain", Key="mp/source", Body=os.urandom(6 * MIB))
        source_data = self.s3.get_object(Bucket="plain", Key="mp/source")["Body"].read()
        upload = self.s3.create_multipart_upload(Bucket="plain", Key="mp/target", ContentType="application/x-mp",
                                                 Metadata={"parts": "3"})
        uid = upload["UploadId"]
        listed = [u["UploadId"] for u in self.s3.list_multipart_uploads(Bucket="plain").get("Uploads", [])]
        expect(uid in listed, "unfinished upload listed")
        p1 = self.s3.upload_part(Bucket="plain", Key="mp/target", UploadId=uid, PartNumber=1, Body=first)
        p2 = self.s3.upload_part_copy(Bucket="plain", Key="mp/target", UploadId=uid, PartNumber=2,
                                      CopySource={"Bucket": "plain", "Key": "mp/source"},
                                      CopySourceRange="bytes=0-%d" % (5 * MIB), CopySourceIfMatch=source["ETag"])
        p3 = self.s3.upload_part(Bucket="plain", Key="mp/target", UploadId=uid, PartNumber=3, Body=last)
        parts = self.s3.list_parts(Bucket="plain", Key="mp/target", UploadId=uid)["Parts"]
        expect([p["PartNumber"] for p in parts] == [1, 2, 3], "ListParts")
        etags = [p1["ETag"], p2["CopyPartResult"]["ETag"], p3["ETag"]]
        chunks = [first, source_data[:5 * MIB + 1], last]
        expect(etags[1] == '"%s"' % md5_hex(chunks[1]), "UploadPartCopy ETag")
        completion = {"Parts": [{"PartNumber": n + 1, "ETag": e} for n, e in enumerate(etags)]}
        done = self.s3.complete_multipart_upload(Bucket="plain", Key="mp/target", UploadId=uid,
                                                 MultipartUpload=completion)
        digest = hashlib.md5(b"".join(hashlib.md5(c).digest() for c in chunks)).hexdigest()
        expect(done["ETag"] == '"%s-3"' % digest, "multipart ETag %s" % done["ETag"])
        got = self.s3.get_object(Bucket="plain", Key="mp/target")
        expect(got["Body"].read() == b"".join(chunks), "multipart body")
        expect(got["ContentType"] == "application/x-mp" and got["Metadata"] == {"parts": "3"}, "multipart attributes")

        again = self.s3.create_multipart_upload(Bucket="plain", Key="mp/target")["UploadId"]
        e = self.s3.upload_part(Bucket="plain", Key="mp/target", UploadId=again, PartNumber=1, Body=b"small")["ETag"]
        with extra_headers(self.s3, "CompleteMultipartUpload", {"If-None-Match": "*"}):
            expect(error_of(lambda: self.s3.complete_multipart_upload(
                Bucket="plain", Key="mp/target", UploadId=again,
                MultipartUpload={"Parts": [{"PartNumber": 1, "ETag": e}]})) == (412, "PreconditionFailed"),
                "create-only completion over an object")
        self.s3.abort_multipart_upload(Bucket="plain", Key="mp/target", UploadId=again)
        listed = [u["UploadId"] for u in self.s3.list_multipart_uploads(Bucket="plain").get("Uploads", [])]
        expect(again not in listed and uid not in listed, "no unfinished uploads left: %r" % listed)
        expect(error_of(lambda: self.s3.abort_multipart_upload(Bucket="plain", Key="mp/target", UploadId=again))
               == (404, "NoSuchUpload"), "abort twice")

    # Versions
    def versions_and_delete_markers(self):
        v1 = self.s3.put_object(Bucket="versioned", Key="ver/file", Body=b"first")["VersionId"]
        v2 = self.s3.put_object(Bucket="versioned", Key="ver/file", Body=b"second")["VersionId"]
        expect(v1 != v2, "distinct version ids")
        marker = self.s3.delete_object(Bucket="versioned", Key="ver/file")
        expect(marker.get("DeleteMarker") is True and marker.get("VersionId"), "delete marker")
        expect(error_of(lambda: self.s3.get_object(Bucket="versioned", Key="ver/file"))[0] == 404, "deleted key")
        old = self.s3.get_object(Bucket="versioned", Key="ver/file", VersionId=v1)
        expect(old["Body"].read() == b"first" and old["VersionId"] == v1, "GET by version")
        expect(self.s3.head_object(Bucket="versioned", Key="ver/file", VersionId=v2)["ContentLength"] == 6,
               "HEAD by version")
        self.s3.put_object(Bucket="versioned", Key="ver/other", Body=b"o")
        entries = []
        for page in self.s3.get_paginator("list_object_versions").paginate(Bucket="versioned", Prefix="ver/",
                                                                           PaginationConfig={"PageSize": 1}):
            entries += [("v", v["Key"], v["VersionId"], v["IsLatest"]) for v in page.get("Versions", [])]
            entries += [("m", m["Key"], m["VersionId"], m["IsLatest"]) for m in page.get("DeleteMarkers", [])]
        expect(len(entries) == 4, "versions %r" % entries)
        expect(("m", "ver/file", marker["VersionId"], True) in entries, "marker listed as latest")
        expect(("v", "ver/file", v1, False) in entries and ("v", "ver/file", v2, False) in entries, "old versions")
        gone = self.s3.delete_object(Bucket="versioned", Key="ver/file", VersionId=marker["VersionId"])
        expect(gone.get("DeleteMarker") is True, "removing the marker")
        expect(self.s3.get_object(Bucket="versioned", Key="ver/file")["Body"].read() == b"second", "restored by removing the marker")
        self.s3.delete_objects(Bucket="versioned", Delete={"Objects": [{"Key": "ver/file", "VersionId": v1}]})
        remaining = [v["VersionId"] for v in self.s3.list_object_versions(Bucket="versioned", Prefix="ver/file")["Versions"]]
        expect(remaining == [v2], "versions left %r" % remaining)

    def b2_like_bucket(self):
        put = self.s3.put_object(Bucket="b2like", Key="b2/file", Body=b"b2")
        expect(put.get("VersionId"), "B2-like writes name versions")
        with extra_headers(self.s3, "PutObject", {"If-None-Match": "*"}):
            status, code = error_of(lambda: self.s3.put_object(Bucket="b2like", Key="b2/new", Body=b"x"))
        expect(status == 501 and code == "NotImplemented", "If-None-Match refused: %s %s" % (status, code))
        marker = self.s3.delete_object(Bucket="b2like", Key="b2/file")
        expect(marker.get("DeleteMarker") is True, "B2-like delete hides")


def run_operations(client):
    operations = Operations(client)
    checks = [
        operations.list_and_create_buckets,
        operations.put_head_get_with_attributes,
        operations.special_keys_round_trip,
        operations.empty_object,
        operations.ranged_and_conditional_get,
        operations.conditional_put,
        operations.copy_object,
        operations.conditional_delete,
        operations.delete_objects,
        operations.list_objects_v2_pages,
        operations.multipart_upload,
        operations.versions_and_delete_markers,
        operations.b2_like_bucket,
    ]
    failed = 0
    for check in checks:
        try:
            check()
            print("ok   %s" % check.__name__)
        except Exception as error:  # one failed check must not hide the others
            failed += 1
            print("FAIL %s: %s: %s" % (check.__name__, type(error).__name__, error))
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--endpoint", required=True)
    parser.add_argument("--ca", help="PEM file of the CA that signed an HTTPS endpoint's certificate")
    parser.add_argument("--region", default="us-east-1", help="the region requests are signed for")
    parser.add_argument("scenario",
                        choices=["operations", "list-buckets", "wrong-secret", "read-object", "read-attributes"])
    parser.add_argument("buckets", nargs="*")
    args = parser.parse_args()
    print("boto3 %s, botocore %s" % (boto3.__version__, botocore.__version__))
    client = make_client(args.endpoint, args.ca, region=args.region)

    if args.scenario == "operations":
        failed = run_operations(client)
    elif args.scenario == "list-buckets":
        names = [b["Name"] for b in client.list_buckets()["Buckets"]]
        failed = 0 if set(args.buckets) <= set(names) else 1
        print(("ok   " if not failed else "FAIL ") + "buckets: %s" % " ".join(names))
    elif args.scenario == "read-object":
        bucket, key, sha256 = args.buckets
        body = client.get_object(Bucket=bucket, Key=key)["Body"].read()
        failed = 0 if hashlib.sha256(body).hexdigest() == sha256 else 1
        print(("ok   " if not failed else "FAIL ") + "read %s/%s: %d bytes" % (bucket, key, len(body)))
    elif args.scenario == "read-attributes":
        bucket, key, expected = args.buckets
        wanted = json.loads(expected)
        head = client.head_object(Bucket=bucket, Key=key)
        seen = {name: head.get(name) for name in wanted if name != "TagSet"}
        if "TagSet" in wanted:
            seen["TagSet"] = client.get_object_tagging(Bucket=bucket, Key=key)["TagSet"]
        failed = 0 if seen == wanted else 1
        print(("ok   " if not failed else "FAIL ") + "attributes of %s/%s: %s"
              % (bucket, key, json.dumps(seen, ensure_ascii=False)))
    else:
        wrong = make_client(args.endpoint, args.ca, secret="not-the-secret")
        result = error_of(wrong.list_buckets)
        failed = 0 if result == (403, "SignatureDoesNotMatch") else 1
        print(("ok   " if not failed else "FAIL ") + "wrong secret: %s %s" % result)
    print("boto3 check: %s" % ("FAILED" if failed else "all good"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
