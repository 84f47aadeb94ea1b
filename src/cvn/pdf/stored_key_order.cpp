/*
 * Recovers a dictionary's stored key order by tokenizing the source bytes a second time, from the
 * offset qpdf recorded when it parsed the dictionary. StoredKeyOrder::keys asks
 * Members::input_holding which bytes that offset counts in, the file itself or a decoded object
 * stream, and a KeyReader then collects the names from there. The result is checked against the
 * parsed keys, which are returned in their sorted order when the two do not agree. The
 * cross-reference table and the decoded streams stay in Members for later calls.
 */
#include "cvn/pdf/stored_key_order.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <optional>
#include <set>

namespace cvn::pdf {
namespace {

using Token = QPDFTokenizer::Token;

class KeyReader {
public:
    KeyReader(std::shared_ptr<InputSource> input, qpdf_offset_t offset) : input_(std::move(input))
    {
        input_->seek(offset, SEEK_SET);
        // End of input then comes back as a tt_eof token, which ends() treats as a stop.
        tokenizer_.allowEOF();
    }

    // The keys of the dictionary that starts here, or none when it does not.
    std::optional<std::vector<std::string>> keys()
    {
        if (next().getType() != QPDFTokenizer::tt_dict_open)
            return std::nullopt;
        std::vector<std::string> keys;
        for (;;) {
            const Token key = next();
            if (key.getType() == QPDFTokenizer::tt_dict_close)
                return keys;
            // Keys and values alternate, so anything but a name here, or a value that cannot be
            // skipped, gives up the whole dictionary instead of returning part of it.
            if (key.getType() != QPDFTokenizer::tt_name || !skip_value())
                return std::nullopt;
            keys.push_back(key.getValue());
        }
    }

private:
    // The last argument makes malformed input come back as a tt_bad token instead of an exception.
    Token next() { return tokenizer_.readToken(input_, "stored keys", true); }

    static bool opens(const Token& token)
    {
        return token.getType() == QPDFTokenizer::tt_dict_open || token.getType() == QPDFTokenizer::tt_array_open;
    }
    static bool closes(const Token& token)
    {
        return token.getType() == QPDFTokenizer::tt_dict_close || token.getType() == QPDFTokenizer::tt_array_close;
    }
    static bool ends(const Token& token)
    {
        return token.getType() == QPDFTokenizer::tt_eof || token.getType() == QPDFTokenizer::tt_bad;
    }

    // One value: a scalar, a reference "n g R", or a nested array or dictionary.
    bool skip_value()
    {
        const Token first = next();
        if (ends(first) || closes(first))
            return false;
        // An integer may stand alone or begin a reference. In "/A 12 0 R" all three tokens are
        // consumed; in "/A 12 /B 3" the input goes back to just after 12, so that /B is still read
        // as the next key.
        if (first.getType() == QPDFTokenizer::tt_integer) {
            const qpdf_offset_t after = input_->tell();
            const Token generation = next();
            if (generation.getType() != QPDFTokenizer::tt_integer || !next().isWord("R"))
                input_->seek(after, SEEK_SET);
            return true;
        }
        // A scalar starts at depth 0 and skips the loop. For "[1 << /X 2 >>]" the depth goes 1, 2,
        // 1, 0.
        for (int depth = opens(first) ? 1 : 0; depth > 0;) {
            const Token token = next();
            if (ends(token))
                return false;
            depth += opens(token) ? 1 : closes(token) ? -1 : 0;
        }
        return true;
    }

    std::shared_ptr<InputSource> input_;
    QPDFTokenizer tokenizer_;
};

}  // namespace

struct StoredKeyOrder::Members {
    QPDF& pdf;
    QByteArray file;
    // Points into the bytes of `file` without owning them, and file_input points at this buffer in
    // turn, so the three must stay declared in this order.
    Buffer file_buffer;
    std::shared_ptr<InputSource> file_input;
    std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> xref;
    std::map<int, std::shared_ptr<InputSource>> object_streams;

    // Read only: the buffer never writes to the bytes it is given.
    Members(QPDF& pdf, const QByteArray& bytes)
        : pdf(pdf), file(bytes),
          file_buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(file.constData())), size_t(file.size())),
          file_input(std::make_shared<BufferInputSource>("stored keys", &file_buffer))
    {
    }

    // Offsets of objects in a compressed-object stream count from the start
    // of the stream's decoded data.
    std::shared_ptr<InputSource> input_holding(QPDFObjectHandle holder)
    {
        if (!holder.isIndirect())
            return file_input;
        if (!xref)
            xref = pdf.getXRefTable();
        const auto entry = xref->find(holder.getObjGen());
        // Type 2 marks an object kept inside an object stream; its offset means nothing in the
        // file's own bytes.
        if (entry == xref->end() || entry->second.getType() != 2)
            return file_input;
        const int stream = entry->second.getObjStreamNumber();
        auto found = object_streams.find(stream);
        if (found == object_streams.end()) {
            // Object streams have generation 0 by the PDF format, so the number alone identifies
            // one.
            const auto data = pdf.getObjectByID(stream, 0).getStreamData(qpdf_dl_generalized);
            const std::string decoded(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            found = object_streams.emplace(stream, std::make_shared<BufferInputSource>("stored keys", decoded)).first;
        }
        return found->second;
    }
};

StoredKeyOrder::StoredKeyOrder(QPDF& pdf, const QByteArray& file) : m_(std::make_unique<Members>(pdf, file)) {}

StoredKeyOrder::~StoredKeyOrder() = default;

std::vector<std::string> StoredKeyOrder::keys(QPDFObjectHandle dictionary, QPDFObjectHandle holder)
{
    const std::set<std::string> parsed = dictionary.getKeys();
    std::optional<std::vector<std::string>> stored;
    try {
        const qpdf_offset_t offset = dictionary.getParsedOffset();
        // An object that was not parsed from a file has a negative offset.
        if (offset >= 0)
            stored = KeyReader(m_->input_holding(holder), offset).keys();
    } catch (const std::exception&) {
        stored.reset();  // unreadable where the library read it: its own order
    }
    // Keys the library dropped (null values, repeats) are left out.
    std::vector<std::string> ordered;
    std::set<std::string> taken;
    for (const std::string& key : stored.value_or(std::vector<std::string>{})) {
        // Stored keys /B /A /B with only /B parsed give just /B: the first test drops /A, the
        // second the repeat.
        if (parsed.count(key) && taken.insert(key).second)
            ordered.push_back(key);
    }
    // `ordered` is a subset of `parsed` without repeats, so equal sizes mean equal sets.
    if (ordered.size() != parsed.size())
        return {parsed.begin(), parsed.end()};
    return ordered;
}

}  // namespace cvn::pdf
