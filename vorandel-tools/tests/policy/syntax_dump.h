/*
 * Turns a parsed shell tree into text by recursion. A list goes down to its pipelines, a pipeline
 * to its commands, and a command to the dump_node overload for the kind of node it holds. Words
 * lead back up, since a substitution holds a list of its own, so the nesting of the text follows
 * the nesting of the tree. The functions share no state: each builds and returns its own string,
 * and the caller adds the separators.
 */
#pragma once

// A syntax tree as one short line, for tests to compare: lists and pipelines
// as "a ; b" and "a | b", words by their parts (quoted text as «...», "~name"
// as ~{name}, $x as ${x}, substitutions as $(...), <(...), >(...) and
// arithmetic as $((...))), compound commands by their keywords.

#include <string>
#include <variant>

#include "policy/shell_line/syntax.h"

namespace vorandel_tools::policy::shell_line::testing {

// Declared first because a word can hold a substitution, whose body is a list, while the
// definition at the end needs the functions for commands.
std::string dump(const syntax::List& list);

inline std::string dump(const syntax::Word& word) {
  std::string out;
  for (const auto& part : word.parts) {
    // get_if gives null unless the part is of that kind, so at most one branch adds text. A kind
    // without a branch would vanish from the dump with no error, so a new part type needs its own.
    if (const auto* literal = std::get_if<syntax::Literal>(&part)) {
      // Quoted empty text still shows as «», while an unquoted empty literal adds nothing.
      out += literal->quoted ? "«" + literal->text + "»" : literal->text;
    } else if (const auto* tilde = std::get_if<syntax::Tilde>(&part)) {
      out += "~{" + tilde->name + "}";
    } else if (const auto* parameter = std::get_if<syntax::Parameter>(&part)) {
      out += "${";
      if (parameter->prefix == syntax::Parameter::Prefix::Length) out += "#";
      if (parameter->prefix == syntax::Parameter::Prefix::Indirect) out += "!";
      out += parameter->name;
      if (parameter->subscript) out += "[" + dump(*parameter->subscript) + "]";
      out += parameter->op;
      // The operator stands before the first operand and a bar between operands: name x, operator
      // / and operands a and b give ${x/a|b}.
      for (std::size_t i = 0; i < parameter->operands.size(); ++i) {
        out += (i > 0 ? "|" : "") + dump(parameter->operands[i]);
      }
      out += "}";
    } else if (const auto* substitution = std::get_if<syntax::CommandSubstitution>(&part)) {
      out += "$(" + dump(*substitution->body) + ")";
    } else if (const auto* process = std::get_if<syntax::ProcessSubstitution>(&part)) {
      out += std::string(process->output ? ">(" : "<(") + dump(*process->body) + ")";
    } else if (const auto* arithmetic = std::get_if<syntax::Arithmetic>(&part)) {
      out += "$((" + dump(*arithmetic->expression) + "))";
    } else if (std::holds_alternative<syntax::Nul>(part)) {
      out += "<NUL>";
    }
  }
  return out;
}

inline std::string dump(const syntax::Redirection& redirection) {
  std::string out;
  // The descriptor is optional, so 0 is printed and only a missing one is left out.
  if (redirection.descriptor) out += std::to_string(*redirection.descriptor);
  if (!redirection.descriptor_variable.empty()) out += "{" + redirection.descriptor_variable + "}";
  out += redirection.op + dump(redirection.target);
  // The body follows the target: operator <<, target EOF and body hi give <<EOF<hi>.
  if (redirection.here_document) out += "<" + dump(redirection.here_document->body) + ">";
  return out;
}

inline std::string dump(const syntax::Assignment& assignment) {
  std::string out = assignment.name;
  if (assignment.subscript) out += "[" + dump(*assignment.subscript) + "]";
  out += assignment.append ? "+=" : "=";
  // An array without elements gives a=(), which differs from the a= of an empty plain value.
  // Appending x at subscript 1 and then y gives a+=([1]=x y).
  if (!assignment.elements) return out + dump(assignment.value);
  out += "(";
  for (std::size_t i = 0; i < assignment.elements->size(); ++i) {
    const auto& element = (*assignment.elements)[i];
    if (i > 0) out += " ";
    if (element.subscript) out += "[" + dump(*element.subscript) + "]=";
    out += dump(element.value);
  }
  return out + ")";
}

// Declared ahead of the dump_node overloads, which may hold commands; its definition must come
// after them, because the call inside its visit finds only overloads declared above it.
inline std::string dump(const syntax::Command& command);

inline std::string dump_node(const syntax::SimpleCommand& simple) {
  std::string out;
  // The order is fixed as assignments, words, redirections, wherever the redirections stood in the
  // script. The space goes in only once something has been written.
  for (const auto& assignment : simple.assignments)
    out += (out.empty() ? "" : " ") + dump(assignment);
  for (const auto& word : simple.words) out += (out.empty() ? "" : " ") + dump(word);
  for (const auto& redirection : simple.redirections)
    out += (out.empty() ? "" : " ") + dump(redirection);
  return out;
}
inline std::string dump_node(const syntax::Subshell& node) {
  return "( " + dump(*node.body) + " )";
}
inline std::string dump_node(const syntax::Group& node) { return "{ " + dump(*node.body) + " }"; }
inline std::string dump_node(const syntax::If& node) {
  std::string out;
  for (const auto& branch : node.branches) {
    // Only the first branch finds the text empty, so it gets "if" and later ones "elif".
    out +=
        (out.empty() ? "if " : " elif ") + dump(*branch.condition) + " then " + dump(*branch.body);
  }
  if (node.otherwise) out += " else " + dump(*node.otherwise);
  return out + " fi";
}
inline std::string dump_node(const syntax::Loop& node) {
  return "while " + dump(*node.condition) + " do " + dump(*node.body) + " done";
}
inline std::string dump_node(const syntax::For& node) {
  std::string out = (node.select ? "select " : "for ") + node.variable;
  // A loop with no word list and one with an empty list stay apart: "for x do" against "for x in
  // do".
  if (node.words) {
    out += " in";
    for (const auto& word : *node.words) out += " " + dump(word);
  }
  return out + " do " + dump(*node.body) + " done";
}
inline std::string dump_node(const syntax::ArithmeticFor& node) {
  return "for ((" + dump(node.init) + ";" + dump(node.test) + ";" + dump(node.step) + ")) do " +
         dump(*node.body) + " done";
}
inline std::string dump_node(const syntax::Case& node) {
  std::string out = "case " + dump(node.subject) + " in";
  for (const auto& item : node.items) {
    std::string patterns;
    for (const auto& pattern : item.patterns)
      patterns += (patterns.empty() ? "" : "|") + dump(pattern);
    // Each item closes with ;; even the last, so patterns a and b with body c give " a|b) c;;".
    out += " " + patterns + ") " + dump(*item.body) + ";;";
  }
  return out + " esac";
}
inline std::string dump_node(const syntax::FunctionDefinition& node) {
  // A definition may have no body; the question mark stands in for it, so the null pointer is not
  // followed.
  return node.name + "() " + (node.body ? dump(*node.body) : std::string("?"));
}
inline std::string dump_node(const syntax::Conditional& node) {
  std::string out = "[[";
  for (const auto& term : node.terms) out += " " + dump(term);
  return out + " ]]";
}
inline std::string dump_node(const syntax::ArithmeticCommand& node) {
  return "((" + dump(node.expression) + "))";
}
inline std::string dump_node(const syntax::Coprocess& node) {
  return "coproc " + node.name + " " + (node.body ? dump(*node.body) : std::string("?"));
}

inline std::string dump(const syntax::Command& command) {
  // A node type without a dump_node overload fails to compile here, unlike an unlisted part of a
  // word.
  std::string out = std::visit([](const auto& node) { return dump_node(node); }, command.node);
  for (const auto& redirection : command.redirections) out += " " + dump(redirection);
  return out;
}

inline std::string dump(const syntax::List& list) {
  std::string out;
  for (const auto& pipeline : list.pipelines) {
    std::string joined;
    for (const auto& command : pipeline.commands)
      joined += (joined.empty() ? "" : " | ") + dump(command);
    // An empty list returns an empty string, so a subshell around one reads "(  )" with two
    // spaces.
    out += (out.empty() ? "" : " ; ") + joined;
  }
  return out;
}

}  // namespace vorandel_tools::policy::shell_line::testing
