/*
 * Turns the storage service's XML answers into plain result structs and builds the request bodies
 * for deleting many objects and for completing a multipart upload. An answer is first read whole
 * into a tree of Node, then its root name is checked, and only then are fields picked out by name;
 * listings go through ListingAnswer, which also undoes url-encoding of keys. Sizes and times pass
 * through parse_size and parse_iso_time, which differ on bad input: a bad size throws, a bad time
 * becomes a null QDateTime. The functions share no state, so each call stands alone.
 */
#include "cvn/s3/s3_xml.h"

#include <QByteArray>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <initializer_list>

namespace cvn::s3 {
namespace {

// A small element tree: S3 answers are short enough to hold whole, and
// walking a tree reads more plainly than a streaming state machine.
struct Node {
    // The local name, without any namespace prefix, so the default namespace on an answer's root
    // plays no part in comparisons.
    QString name;
    QString text;
    std::vector<Node> children;

    // Finds the first match in document order, or null. The pointer aims into this node's own
    // children, so it is good only while the tree lives and is not changed.
    const Node* child(QStringView wanted) const
    {
        for (const Node& node : children) {
            if (node.name == wanted)
                return &node;
        }
        return nullptr;
    }
    // A missing element and an empty one both give an empty string; code that must tell them apart
    // has to use child().
    std::string value(QStringView wanted) const
    {
        const Node* node = child(wanted);
        return node ? node->text.toStdString() : std::string();
    }
    // Only the exact lower-case text "true" counts; a missing element, "True" or "1" reads as
    // false.
    bool flag(QStringView wanted) const { return value(wanted) == "true"; }
    // The children named `wanted` of the first child named `container`.
    std::vector<const Node*> nested(QStringView container, QStringView wanted) const
    {
        std::vector<const Node*> found;
        if (const Node* outer = child(container)) {
            for (const Node& node : outer->children) {
                if (node.name == wanted)
                    found.push_back(&node);
            }
        }
        return found;
    }
};

[[noreturn]] void malformed(const char* what)
{
    throw ServiceError("XML parsing", 200, "MalformedResponse", what, {});
}

// Builds the tree with an explicit stack instead of recursion: the stack holds the elements still
// open, outermost first. For <A><B>x</B></A> the stack grows to A, B; closing B moves it into A's
// children, and closing A empties the stack and makes A the root.
Node parse_tree(std::string_view xml)
{
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<Node> stack;
    Node root;
    bool have_root = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            stack.push_back(Node{reader.name().toString(), {}, {}});
            break;
        case QXmlStreamReader::Characters:
            // One element's text can arrive in several pieces, for instance around a CDATA
            // section, so each piece is appended. Outside the root element the stack is empty and
            // there is nothing to add to.
            if (!stack.empty())
                stack.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // The reader reports an end only for an element it has opened, so the stack is not
            // empty here. The element must be popped before the test below, so that back() is then
            // its parent.
            Node done = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(done);
                have_root = true;
            } else {
                stack.back().children.push_back(std::move(done));
            }
            break;
        }
        default:
            break;
        }
    }
    // A root alone is not enough: the reader also flags trouble after the root has closed. An
    // empty or cut-off body ends here as well.
    if (reader.hasError() || !have_root)
        malformed("The storage service sent an answer that is not valid XML.");
    return root;
}

// Checking the root name keeps a well-formed answer of another kind from being read as a result
// whose fields all happen to be empty.
Node parse_root(std::string_view xml, QStringView expected)
{
    Node root = parse_tree(xml);
    if (root.name != expected)
        malformed("The storage service sent an unexpected answer.");
    return root;
}

// Keys with encoding-type=url come form-encoded: "+" is a blank.
std::string decoded(const std::string& text, bool url_encoded)
{
    if (!url_encoded)
        return text;
    QByteArray bytes = QByteArray::fromStdString(text);
    // Blanks must be restored before the percent escapes: "a+b%2Bc" becomes "a b%2Bc" and then "a
    // b+c". In the other order the real plus from %2B would turn into a blank too.
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes).toStdString();
}

// A listing answer: its entries in document order and the root's fields,
// with keys decoded when the answer says they are url-encoded.
class ListingAnswer {
public:
    ListingAnswer(std::string_view xml, QStringView root_name)
        : root_(parse_root(xml, root_name))
        , url_encoded_(root_.value(u"EncodingType") == "url")
    {
    }

    // Calls `visit` with each entry named one of `names` and its key.
    template <typename Visit>
    void for_each(std::initializer_list<QStringView> names, Visit visit) const
    {
        // One pass over all wanted names keeps entries of different kinds interleaved as the
        // answer had them; a pass per name would group them by kind.
        for (const Node& node : root_.children) {
            if (std::find(names.begin(), names.end(), node.name) != names.end())
                visit(node, decoded(node.value(u"Key"), url_encoded_));
        }
    }

    std::vector<std::string> common_prefixes() const
    {
        std::vector<std::string> prefixes;
        // These entries have no Key of their own, so the key argument is ignored and the Prefix is
        // decoded here by the same rule.
        for_each({u"CommonPrefixes"}, [&](const Node& node, const std::string&) {
            prefixes.push_back(decoded(node.value(u"Prefix"), url_encoded_));
        });
        return prefixes;
    }

    bool is_truncated() const { return root_.flag(u"IsTruncated"); }
    std::string value(QStringView name) const { return root_.value(name); }
    // A marker that names a key, decoded as keys are.
    std::string key_value(QStringView name) const { return decoded(root_.value(name), url_encoded_); }

private:
    // Must stay declared before url_encoded_: members are initialised in declaration order, and
    // the flag is read out of this tree.
    const Node root_;
    const bool url_encoded_;
};

QString text_of(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

std::optional<ErrorBody> parse_error(std::string_view xml)
{
    // A cheap text search spares most bodies a parse. It may hit too often, since a DeleteResult
    // can hold <Error> entries, so the root is checked next.
    if (xml.find("<Error") == std::string_view::npos)
        return std::nullopt;
    // Reads only as far as the first element, the root. A body that is not XML stops the loop with
    // an error and an empty name, and so gives no error document instead of an exception.
    QXmlStreamReader probe(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    while (!probe.atEnd() && probe.readNext() != QXmlStreamReader::StartElement) {
    }
    if (probe.name() != u"Error")
        return std::nullopt;
    // From here on the body claims to be an error document, so one that breaks off later throws
    // MalformedResponse instead of returning nothing.
    const Node root = parse_tree(xml);
    return ErrorBody{root.value(u"Code"), root.value(u"Message"), root.value(u"RequestId")};
}

ListBucketsResult parse_list_buckets(std::string_view xml)
{
    const Node root = parse_root(xml, u"ListAllMyBucketsResult");
    ListBucketsResult result;
    for (const Node* bucket : root.nested(u"Buckets", u"Bucket"))
        result.buckets.push_back({bucket->value(u"Name"), parse_iso_time(bucket->value(u"CreationDate"))});
    return result;
}

ListObjectsV2Page parse_list_objects_v2(std::string_view xml)
{
    const ListingAnswer answer(xml, u"ListBucketResult");
    ListObjectsV2Page page;
    answer.for_each({u"Contents"}, [&](const Node& node, std::string key) {
        // The braces fill the struct by position, so this order must follow its field order. One
        // bad Size throws and so discards the whole page.
        page.objects.push_back({std::move(key), parse_size(node.value(u"Size")), node.value(u"ETag"),
                                parse_iso_time(node.value(u"LastModified")), node.value(u"StorageClass")});
    });
    page.common_prefixes = answer.common_prefixes();
    page.is_truncated = answer.is_truncated();
    // The token is opaque and goes back to the service as it came, so it is not decoded even when
    // keys are.
    page.next_continuation_token = answer.value(u"NextContinuationToken");
    return page;
}

ListObjectVersionsPage parse_list_object_versions(std::string_view xml)
{
    const ListingAnswer answer(xml, u"ListVersionsResult");
    ListObjectVersionsPage page;
    // Versions and delete markers share one list in the answer's order. A delete marker carries
    // neither Size nor ETag, so it ends up with size 0 and an empty ETag.
    answer.for_each({u"Version", u"DeleteMarker"}, [&](const Node& node, std::string key) {
        page.versions.push_back({std::move(key), node.value(u"VersionId"), node.flag(u"IsLatest"),
                                 node.name == u"DeleteMarker", parse_size(node.value(u"Size")), node.value(u"ETag"),
                                 parse_iso_time(node.value(u"LastModified"))});
    });
    page.common_prefixes = answer.common_prefixes();
    page.is_truncated = answer.is_truncated();
    // This marker names a key and is decoded like one, while the version id beside it is opaque
    // and stays raw. The two together mark where the next page starts.
    page.next_key_marker = answer.key_value(u"NextKeyMarker");
    page.next_version_id_marker = answer.value(u"NextVersionIdMarker");
    return page;
}

TagSet parse_tagging(std::string_view xml)
{
    const Node root = parse_root(xml, u"Tagging");
    TagSet tags;
    // Tags keep the order of the answer, and a repeated key would be kept twice, as nothing here
    // merges them.
    for (const Node* tag : root.nested(u"TagSet", u"Tag"))
        tags.emplace_back(tag->value(u"Key"), tag->value(u"Value"));
    return tags;
}

std::string parse_upload_id(std::string_view xml)
{
    return parse_root(xml, u"InitiateMultipartUploadResult").value(u"UploadId");
}

ListMultipartUploadsPage parse_list_multipart_uploads(std::string_view xml)
{
    const ListingAnswer answer(xml, u"ListMultipartUploadsResult");
    ListMultipartUploadsPage page;
    answer.for_each({u"Upload"}, [&](const Node& node, std::string key) {
        // The initiator may be absent, hence the null test; its ID is nested one level deeper than
        // the other fields.
        const Node* initiator = node.child(u"Initiator");
        page.uploads.push_back({std::move(key), node.value(u"UploadId"),
                                initiator ? initiator->value(u"ID") : std::string(),
                                parse_iso_time(node.value(u"Initiated"))});
    });
    page.is_truncated = answer.is_truncated();
    page.next_key_marker = answer.key_value(u"NextKeyMarker");
    page.next_upload_id_marker = answer.value(u"NextUploadIdMarker");
    return page;
}

// Accepts either of two roots, so it checks the name itself instead of using parse_root. S3 can
// answer a copy with status 200 and an <Error> body; such a root is merely malformed here, and
// parse_error is what reads its code.
CopyObjectResult parse_copy_result(std::string_view xml)
{
    const Node root = parse_tree(xml);
    if (root.name != u"CopyObjectResult" && root.name != u"CopyPartResult")
        malformed("The storage service sent an unexpected answer.");
    CopyObjectResult result;
    result.etag = root.value(u"ETag");
    result.last_modified = parse_iso_time(root.value(u"LastModified"));
    return result;
}

std::string parse_complete_multipart(std::string_view xml)
{
    return parse_root(xml, u"CompleteMultipartUploadResult").value(u"ETag");
}

// Keys are taken as they stand, because url-encoding belongs to listings. Since
// build_delete_objects asks for quiet mode, in which S3 reports only the failures, an empty
// `deleted` does not mean that nothing was deleted.
DeleteObjectsAnswer parse_delete_objects(std::string_view xml)
{
    const Node root = parse_root(xml, u"DeleteResult");
    DeleteObjectsAnswer answer;
    for (const Node& node : root.children) {
        if (node.name == u"Deleted")
            answer.deleted.push_back({node.value(u"Key"), node.value(u"VersionId")});
        else if (node.name == u"Error")
            answer.failures.push_back(
                {node.value(u"Key"), node.value(u"VersionId"), node.value(u"Code"), node.value(u"Message")});
    }
    return answer;
}

std::string build_delete_objects(const std::vector<ObjectIdentifier>& objects)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("Delete"));
    // Called after the start element, so the namespace lands on the root itself and its children
    // inherit it.
    writer.writeDefaultNamespace(QStringLiteral("http://s3.amazonaws.com/doc/2006-03-01/"));
    writer.writeTextElement(QStringLiteral("Quiet"), QStringLiteral("true"));
    for (const ObjectIdentifier& object : objects) {
        writer.writeStartElement(QStringLiteral("Object"));
        // The writer escapes markup, so a key such as "a&b" goes out as "a&amp;b" and must not be
        // escaped beforehand.
        writer.writeTextElement(QStringLiteral("Key"), text_of(object.key));
        // Leaving the element out addresses the key without naming a version.
        if (!object.version_id.empty())
            writer.writeTextElement(QStringLiteral("VersionId"), text_of(object.version_id));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return out.toStdString();
}

std::string build_complete_multipart(const std::vector<CompletedPart>& parts)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("CompleteMultipartUpload"));
    writer.writeDefaultNamespace(QStringLiteral("http://s3.amazonaws.com/doc/2006-03-01/"));
    // Parts go out in the order given. S3 demands ascending part numbers, so a caller whose parts
    // finish out of order has to sort them first.
    for (const CompletedPart& part : parts) {
        writer.writeStartElement(QStringLiteral("Part"));
        writer.writeTextElement(QStringLiteral("PartNumber"), QString::number(part.part_number));
        writer.writeTextElement(QStringLiteral("ETag"), text_of(part.etag));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return out.toStdString();
}

QDateTime parse_iso_time(std::string_view text)
{
    if (text.empty())
        return {};
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                                           Qt::ISODateWithMs);
    // An unreadable time gives a null QDateTime and no exception. Offsets are converted:
    // "2013-05-24T02:00:00+02:00" becomes midnight UTC.
    return time.isValid() ? time.toUTC() : QDateTime();
}

QDateTime parse_http_time(std::string_view text)
{
    // "Wed, 21 Oct 2015 07:28:00 GMT"; Qt reads the English names of the format in any locale.
    QString value = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (!value.endsWith(u" GMT"))
        return {};
    // The format below has no place for the zone, so the four characters of " GMT" are cut off
    // first.
    value.chop(4);
    QDateTime time = QDateTime::fromString(value, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!time.isValid())
        return {};
    // Relabels the zone and keeps the clock reading, so 07:28:00 becomes 07:28:00 UTC. toUTC()
    // would instead shift it by the machine's own offset.
    time.setTimeZone(QTimeZone::utc());
    return time;
}

std::uint64_t parse_size(const std::string& text)
{
    if (text.empty())
        return 0;
    // A size that is not a count of bytes would otherwise read as 0, and a
    // file would be taken for empty.
    bool ok = false;
    const qlonglong size = QByteArray::fromStdString(text).toLongLong(&ok);
    // toLongLong alone also accepts signs and surrounding blanks, such as "+5" or " 12"; this test
    // refuses them. Overflow shows in `ok`: 9223372036854775808, one past the largest value, fails
    // there.
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!ok || !digits || size < 0)
        malformed("The storage service sent a size that is not a number of bytes.");
    return std::uint64_t(size);
}

}  // namespace cvn::s3
