/*
 * Walks from a form object up its /Parent links and reads names and inherited values along the
 * way. field_chain builds the list nearest first, and inherited searches it in that order, so a
 * value on the widget wins over one on its ancestors.
 */
#include "cvn/pdf/field_chain.h"

#include "cvn/pdf/tree_limits.h"

#include <set>

namespace cvn::pdf {

bool is_widget(QPDFObjectHandle annotation)
{
    return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget");
}

std::vector<QPDFObjectHandle> field_chain(QPDFObjectHandle object)
{
    std::vector<QPDFObjectHandle> chain;
    std::set<QPDFObjGen> seen;
    while (object.isDictionary() && int(chain.size()) <= MAX_FIELD_DEPTH) {
        // Only indirect objects have an identity to remember; inline ones are bounded by the depth
        // limit alone. For A whose parent is B and B whose parent is A, the chain is A, B.
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
            break;
        chain.push_back(object);
        object = object.getKey("/Parent");
    }
    return chain;
}

QString partial_name(QPDFObjectHandle field)
{
    QPDFObjectHandle name = field.getKey("/T");
    return name.isString() ? QString::fromStdString(name.getUTF8Value()) : QString();
}

QPDFObjectHandle inherited(std::vector<QPDFObjectHandle> chain, const char* key)
{
    for (QPDFObjectHandle object : chain) {
        if (object.hasKey(key))
            return object.getKey(key);
    }
    return QPDFObjectHandle::newNull();
}

}  // namespace cvn::pdf
