// Runs s3_boto3_check.py (boto3 under Debian's /usr/bin/python3) against an endpoint.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace cvn::test {

struct Boto3CheckResult {
    int exit_code = -1;  // -1 when the script did not run or did not finish
    QString output;      // standard output and error, for failure messages
};

// `arguments` are the scenario and its names ("operations", "list-buckets a b").
// The credentials travel in the environment, not on the command line.
Boto3CheckResult run_boto3_check(const std::string& endpoint, const std::string& key_id, const std::string& secret,
                                 const std::string& ca_file, const QStringList& arguments);

}  // namespace cvn::test
